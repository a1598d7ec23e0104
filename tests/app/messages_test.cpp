/*
 * Checks the message catalogue in three ways. Each entry of MessageKeys has a distinct name
 * starting with ini_ and a pointer to the TMessages member that Find gives back. Both shipped
 * language files list every key in catalogue order, and the Chinese texts equal the defaults.
 * ReadMessages fills keys absent from a file with their defaults, while a key given an empty value
 * stays empty.
 */
#include "app/messages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "ini/unicode_ini_file.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon::app;

TEST(MessageCatalogue, KeysAreDistinctAndReadable) {
  std::set<std::u16string_view> names;
  TMessages m;
  for (int i = 0; i < kMessageKeyCount; ++i) {
    const TMessageKey& k = MessageKeys()[i];
    EXPECT_TRUE(names.insert(k.name).second);
    EXPECT_EQ(k.name.substr(0, 4), u"ini_");
    // k.text points to a member of TMessages; writing the key's name through it lets Find be
    // checked to return that very member's address.
    m.*k.text = k.name;
    EXPECT_EQ(m.Find(k.name), &(m.*k.text));
  }
  EXPECT_EQ(*m.Find(u"ini_PrintComplete"), u"ini_PrintComplete");
  EXPECT_EQ(m.Find(u"ini_Nothing"), nullptr);
}

TEST(MessageCatalogue, ShippedLanguageFilesHoldEveryKey) {
  const std::string folder = std::string(TABULON_SOURCE_DIR) + "/language/";
  const tabulon::ini::TUnicodeIniFile chinese(folder + "ChineseSimplified.ini");
  const tabulon::ini::TUnicodeIniFile english(folder + "English.ini");
  std::vector<std::u16string> zh_keys, en_keys;
  chinese.ReadSection(u"LanguageString", zh_keys);
  english.ReadSection(u"LanguageString", en_keys);
  // Each file's LanguageString section holds exactly the catalogue's count of keys, so the
  // comparisons by index below line up.
  ASSERT_EQ(zh_keys.size(), static_cast<size_t>(kMessageKeyCount));
  ASSERT_EQ(en_keys.size(), static_cast<size_t>(kMessageKeyCount));
  const TMessages zh = ReadMessages(chinese.IniFileName);
  for (int i = 0; i < kMessageKeyCount; ++i) {
    const TMessageKey& k = MessageKeys()[i];
    EXPECT_EQ(zh_keys[i], k.name);
    EXPECT_EQ(en_keys[i], k.name);
    EXPECT_EQ(zh.*k.text, k.default_text) << tabulon::platform::U8(k.name);
  }
}

TEST(MessageCatalogue, AbsentKeysTakeDefaultsAndEmptyValuesStayEmpty) {
  const tabulon::testing::TTempFolder temp("lang");
  const std::string path = temp / "lang.ini";
  // The section header is written in capitals and still read, since the test expects Done from it.
  tabulon::platform::WriteWholeFile(path,
                                    "[LANGUAGESTRING]\r\nini_PrintComplete=Done\r\nini_Or=\r\n");
  const TMessages m = ReadMessages(path);
  EXPECT_EQ(m.ini_PrintComplete, u"Done");
  EXPECT_EQ(m.ini_Or, u"");
  EXPECT_EQ(m.ini_MustBe, u"必须为");
  // A section with no keys gives the default text for every message.
  tabulon::platform::WriteWholeFile(path, "[LanguageString]");
  EXPECT_EQ(ReadMessages(path).ini_PrintComplete, u"打印完毕");
}
