// The converter's settings, read from config.ini beside the executable.
#pragma once

#include <string>

namespace tabulon::app {

// Every setting of config.ini with its default. All keys but `language` are in the section
// config; `language` is in the section language. Empty folder and printer settings are derived
// by the run after reading (TRun::DeriveSettings). Plain value type.
struct TSettings {
  std::u16string log_path;  // log folder: base of the job file, the result file and the run logs
  std::u16string language = u"ChineseSimplified";  // language file name, without ".ini"
  std::u16string report_path;  // report folder: created at start and for each job, never used
  std::u16string export_path;  // export folder: base of the saved workbooks
  bool is_start_using_token = false;  // read and held; no step uses it
  bool isPreview = false;             // open every saved workbook with the desktop's application
  std::u16string server_ip = u"localhost";  // read and held; no step uses it
  std::u16string server_port = u"1883";     // read and held; no step uses it
  std::u16string server_username;           // read and held; no step uses it
  std::u16string server_userpwd;            // read and held; no step uses it
  std::u16string printerid;                 // written into the status records; derived when empty
  std::u16string printerpwd;                // derived when empty; otherwise unused
  // The " Data= " log line holds the whole Data text; off, only the number of its elements.
  bool log_data = true;
};

// Reads the settings file in the documented key order; a missing file gives the defaults.
// Failures of reading the file go to the caller.
TSettings ReadSettings(const std::string& aConfigFile);

}  // namespace tabulon::app
