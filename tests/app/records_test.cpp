/*
 * Checks the JSON records the run writes: the parse-error, error and completion templates, each
 * with a fixed member order, and the escaping that every value in them goes through.
 */
#include "app/records.h"

#include <gtest/gtest.h>

#include "platform/text.h"

using namespace tabulon::app;

namespace {

// Fills every message with its default text, the values a language file without keys gives.
TMessages DefaultMessages() {
  TMessages m;
  for (int i = 0; i < kMessageKeyCount; ++i)
    m.*MessageKeys()[i].text = MessageKeys()[i].default_text;
  return m;
}

}  // namespace

TEST(Records, TemplatesWithOrdinaryValues) {
  const TMessages m = DefaultMessages();
  // The identity holds the printer id, the method and the task id, in that order in each record.
  const TRecordIdentity id{u"1700000000000123", u"tabulon", u"T-1"};
  EXPECT_EQ(ParseErrorRecord(m, u"job file not found: /srv/log/a.sdb"),
            u"{\"status\":\"error\",\"data\":\"打印失败,json格式有误\","
            u"\"reason\":\"job file not found: /srv/log/a.sdb\"}");
  EXPECT_EQ(ErrorRecord({u"42", u"", u""}, MethodErrorData(m), u"the method is missing"),
            u"{\"status\":\"error\",\"printerid\":\"42\",\"method\":\"\",\"taskid\":\"\","
            u"\"data\":\"接口调用失败,method 必须为 getprinterlist 或者 printreport\","
            u"\"reason\":\"the method is missing\"}");
  EXPECT_EQ(ErrorRecord(id, FolderErrorData(m, u"/srv/x"), u"Data element 2, column \"q\"\n"),
            u"{\"status\":\"error\",\"printerid\":\"1700000000000123\",\"method\":\"tabulon\","
            u"\"taskid\":\"T-1\",\"data\":\"创建目录 /srv/x失败,请检查\","
            u"\"reason\":\"Data element 2, column \\\"q\\\"\\n\"}");
  EXPECT_EQ(
      CompletionRecord(id, m.ini_PrintComplete, u"/srv/export/xlsx/a.xlsx"),
      u"{\"status\":\"ok\",\"printerid\":\"1700000000000123\",\"method\":\"tabulon\","
      u"\"taskid\":\"T-1\",\"data\":\"打印完毕\",\"export_filename\":\"/srv/export/xlsx/a.xlsx\"}");
  // With every message empty, only the literal text that the method error places around its
  // messages is left.
  EXPECT_EQ(MethodErrorData(TMessages()), u",method  getprinterlist  printreport");
}

TEST(Records, ValuesAreJsonEscaped) {
  EXPECT_EQ(JsonEscapeValue(u"a\"b\\c\b\t\n\f\r\x01\x1F/\u4E2D"),
            u"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f/\u4E2D");
  const TRecordIdentity id{u"p", u"m\"", u"t\\"};
  EXPECT_EQ(CompletionRecord(id, u"d\n", u"C:\\x"),
            u"{\"status\":\"ok\",\"printerid\":\"p\",\"method\":\"m\\\"\",\"taskid\":\"t\\\\\","
            u"\"data\":\"d\\n\",\"export_filename\":\"C:\\\\x\"}");
}
