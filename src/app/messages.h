// The message catalogue: the texts the run shows in message boxes, writes into status records and
// writes into the run log, read from the deployment's language file.
#pragma once

#include <string>
#include <string_view>

namespace tabulon::app {

// One text per language-file key, each named by its key. A default-constructed catalogue holds
// empty texts, which is what a deployment without a language file gets. Plain value type.
struct TMessages {
  std::u16string ini_CreateDir;
  std::u16string ini_FailPleaseCheck;
  std::u16string ini_NoJsonFile;
  std::u16string ini_PrintErrorJsonError;
  std::u16string ini_InterfaceCallFailed;
  std::u16string ini_MustBe;
  std::u16string ini_Or;
  std::u16string ini_CannotBeEmpty;
  std::u16string ini_MustBeIntOrFloat;
  std::u16string ini_DeleteLocalReportFile;
  std::u16string ini_DownLoadReportFileToLocal;
  std::u16string ini_DownLoadReportFileError;
  std::u16string ini_DownLoadComplete;
  std::u16string ini_EditLocalReportVersion;
  std::u16string ini_NotExist;
  std::u16string ini_CreateReportFile;
  std::u16string ini_PrintCopys;
  std::u16string ini_MustBeInt;
  std::u16string ini_MustBeGreaterThanOrEqualTo;
  std::u16string ini_DetermineIfThePrinterExists;
  std::u16string ini_Printer;
  std::u16string ini_NotExistPayAttentionToCaseAndSpace;
  std::u16string ini_SetRightOffset;
  std::u16string ini_MustBeFloat;
  std::u16string ini_SetBottomOffset;
  std::u16string ini_MustBeOneOrZero;
  std::u16string ini_SetComponent;
  std::u16string ini_Component;
  std::u16string ini_ControlToArrayError;
  std::u16string ini_LoadPicError;
  std::u16string ini_FormatError;
  std::u16string ini_Parameter;
  std::u16string ini_ParameterToArrayError;
  std::u16string ini_Field;
  std::u16string ini_FieldToArrayError;
  std::u16string ini_AFieldToArrayError;
  std::u16string ini_BFieldToArrayError;
  std::u16string ini_CFieldToArrayError;
  std::u16string ini_DFieldToArrayError;
  std::u16string ini_EFieldToArrayError;
  std::u16string ini_FFieldToArrayError;
  std::u16string ini_GFieldToArrayError;
  std::u16string ini_HFieldToArrayError;
  std::u16string ini_IFieldToArrayError;
  std::u16string ini_JFieldToArrayError;
  std::u16string ini_DataRow;
  std::u16string ini_DataToArrayError;
  std::u16string ini_ADataToArrayError;
  std::u16string ini_BDataToArrayError;
  std::u16string ini_CDataToArrayError;
  std::u16string ini_DDataToArrayError;
  std::u16string ini_EDataToArrayError;
  std::u16string ini_FDataToArrayError;
  std::u16string ini_GDataToArrayError;
  std::u16string ini_HDataToArrayError;
  std::u16string ini_IDataToArrayError;
  std::u16string ini_JDataToArrayError;
  std::u16string ini_DownLoadError;
  std::u16string ini_SetOffsetValue;
  std::u16string ini_SetPrinterName;
  std::u16string ini_ExportFileYes;
  std::u16string ini_ExportFileName;
  std::u16string ini_ExportComplete;
  std::u16string ini_PreviewComplete;
  std::u16string ini_PrintComplete;
  std::u16string ini_LoadReport;
  std::u16string ini_ADataToArraySuccess;
  std::u16string ini_BDataToArraySuccess;
  std::u16string ini_CDataToArraySuccess;
  std::u16string ini_DDataToArraySuccess;
  std::u16string ini_EDataToArraySuccess;
  std::u16string ini_FDataToArraySuccess;
  std::u16string ini_GDataToArraySuccess;
  std::u16string ini_HDataToArraySuccess;
  std::u16string ini_IDataToArraySuccess;
  std::u16string ini_JDataToArraySuccess;

  // The text of a key ("ini_PrintComplete"), or nullptr for a name that is no key.
  const std::u16string* Find(std::u16string_view aKey) const;
};

// One key of the catalogue: its name, its built-in default and its text in TMessages.
struct TMessageKey {
  std::u16string_view name;
  std::u16string_view default_text;
  std::u16string TMessages::*text;
};

// The keys in the order the language file is read.
const TMessageKey* MessageKeys();
constexpr int kMessageKeyCount = 76;

// Reads every key from the section LanguageString of the language file, each absent key giving
// its default. The caller decides whether the file exists: without a language file the run keeps
// a default-constructed (empty) catalogue. Failures of reading the file go to the caller.
TMessages ReadMessages(const std::string& aLanguageFile);

}  // namespace tabulon::app
