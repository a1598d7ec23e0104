/*
 * Builds a TSettings from one snapshot of the ini file, each key read from section config
 * (language from section language) and falling back to the default the struct already holds.
 */
#include "app/settings.h"

#include "ini/unicode_ini_file.h"

namespace tabulon::app {

TSettings ReadSettings(const std::string& aConfigFile) {
  const ini::TIniSnapshot ini(aConfigFile);  // the file is read and decoded once
  TSettings s;
  // Each read passes the field's current value as the fallback, so a missing key or section leaves
  // the default in place.
  s.log_path = ini.ReadString(u"config", u"log_path", s.log_path);
  s.language = ini.ReadString(u"language", u"language", s.language);
  s.report_path = ini.ReadString(u"config", u"report_path", s.report_path);
  s.export_path = ini.ReadString(u"config", u"export_path", s.export_path);
  // Boolean keys go through ReadBool, which applies the same fallback rule as the text keys.
  s.is_start_using_token = ini.ReadBool(u"config", u"is_start_using_token", s.is_start_using_token);
  s.isPreview = ini.ReadBool(u"config", u"isPreview", s.isPreview);
  s.server_ip = ini.ReadString(u"config", u"server_ip", s.server_ip);
  s.server_port = ini.ReadString(u"config", u"server_port", s.server_port);
  s.server_username = ini.ReadString(u"config", u"server_username", s.server_username);
  s.server_userpwd = ini.ReadString(u"config", u"server_userpwd", s.server_userpwd);
  s.printerid = ini.ReadString(u"config", u"printerid", s.printerid);
  s.printerpwd = ini.ReadString(u"config", u"printerpwd", s.printerpwd);
  s.log_data = ini.ReadBool(u"config", u"log_data", s.log_data);
  return s;
}

}  // namespace tabulon::app
