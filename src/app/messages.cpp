/*
 * Holds the catalogue's key table, one row per language-file key with its name, its built-in
 * default and a pointer to the matching TMessages member. MessageKeys exposes the table,
 * TMessages::Find searches it by name and reads the member through the row's pointer, and
 * ReadMessages walks it in order to fill a fresh catalogue from one snapshot of the file. All
 * three go through this one table, so a new text needs a TMessages member, a row here and a raised
 * kMessageKeyCount together.
 */
#include "app/messages.h"

#include "ini/unicode_ini_file.h"

namespace tabulon::app {
namespace {

// The array bound is kMessageKeyCount, so a surplus row fails to compile. The rows must number
// exactly that count, because both loops below visit every element and use its member pointer.
// Each row's pointer must name the member of the same key, or a key would read into, or look up,
// another key's text.
const TMessageKey kKeys[kMessageKeyCount] = {
    {u"ini_CreateDir", u"创建目录", &TMessages::ini_CreateDir},
    {u"ini_FailPleaseCheck", u"失败,请检查", &TMessages::ini_FailPleaseCheck},
    {u"ini_NoJsonFile", u"缺少json文件", &TMessages::ini_NoJsonFile},
    {u"ini_PrintErrorJsonError", u"打印失败,json格式有误", &TMessages::ini_PrintErrorJsonError},
    {u"ini_InterfaceCallFailed", u"接口调用失败", &TMessages::ini_InterfaceCallFailed},
    {u"ini_MustBe", u"必须为", &TMessages::ini_MustBe},
    {u"ini_Or", u"或者", &TMessages::ini_Or},
    {u"ini_CannotBeEmpty", u"不能为空", &TMessages::ini_CannotBeEmpty},
    {u"ini_MustBeIntOrFloat", u"必须为小数或整数类型", &TMessages::ini_MustBeIntOrFloat},
    {u"ini_DeleteLocalReportFile", u"删除本地报表文件", &TMessages::ini_DeleteLocalReportFile},
    {u"ini_DownLoadReportFileToLocal", u"下载远程报表到本地",
     &TMessages::ini_DownLoadReportFileToLocal},
    {u"ini_DownLoadReportFileError", u"下载报表文件出错", &TMessages::ini_DownLoadReportFileError},
    {u"ini_DownLoadComplete", u"下载完成", &TMessages::ini_DownLoadComplete},
    {u"ini_EditLocalReportVersion", u"修改本地报表版本号", &TMessages::ini_EditLocalReportVersion},
    {u"ini_NotExist", u"不存在", &TMessages::ini_NotExist},
    {u"ini_CreateReportFile", u"创建报表文件", &TMessages::ini_CreateReportFile},
    {u"ini_PrintCopys", u"打印份数", &TMessages::ini_PrintCopys},
    {u"ini_MustBeInt", u"必须为整数类型", &TMessages::ini_MustBeInt},
    {u"ini_MustBeGreaterThanOrEqualTo", u"必须大于等于零",
     &TMessages::ini_MustBeGreaterThanOrEqualTo},
    {u"ini_DetermineIfThePrinterExists", u"判断打印机是否存在",
     &TMessages::ini_DetermineIfThePrinterExists},
    {u"ini_Printer", u"打印机", &TMessages::ini_Printer},
    {u"ini_NotExistPayAttentionToCaseAndSpace", u"不存在,请注意大小写 和 空格",
     &TMessages::ini_NotExistPayAttentionToCaseAndSpace},
    {u"ini_SetRightOffset", u"设置 右偏移", &TMessages::ini_SetRightOffset},
    {u"ini_MustBeFloat", u"必须为浮点类型", &TMessages::ini_MustBeFloat},
    {u"ini_SetBottomOffset", u"设置底部偏移", &TMessages::ini_SetBottomOffset},
    {u"ini_MustBeOneOrZero", u"必须为1或者0", &TMessages::ini_MustBeOneOrZero},
    {u"ini_SetComponent", u"设置 部件框", &TMessages::ini_SetComponent},
    {u"ini_Component", u"部件框", &TMessages::ini_Component},
    {u"ini_ControlToArrayError", u"Control 转为 array 出错", &TMessages::ini_ControlToArrayError},
    {u"ini_LoadPicError", u"加载图片出错", &TMessages::ini_LoadPicError},
    {u"ini_FormatError", u"格式有误", &TMessages::ini_FormatError},
    {u"ini_Parameter", u"参数", &TMessages::ini_Parameter},
    {u"ini_ParameterToArrayError", u"Parameter 转为 array 出错",
     &TMessages::ini_ParameterToArrayError},
    {u"ini_Field", u"字段", &TMessages::ini_Field},
    {u"ini_FieldToArrayError", u"Field 转为 array 出错", &TMessages::ini_FieldToArrayError},
    {u"ini_AFieldToArrayError", u"AField 转为 array 出错", &TMessages::ini_AFieldToArrayError},
    {u"ini_BFieldToArrayError", u"BField 转为 array 出错", &TMessages::ini_BFieldToArrayError},
    {u"ini_CFieldToArrayError", u"CField 转为 array 出错", &TMessages::ini_CFieldToArrayError},
    {u"ini_DFieldToArrayError", u"DField 转为 array 出错", &TMessages::ini_DFieldToArrayError},
    {u"ini_EFieldToArrayError", u"EField 转为 array 出错", &TMessages::ini_EFieldToArrayError},
    {u"ini_FFieldToArrayError", u"FField 转为 array 出错", &TMessages::ini_FFieldToArrayError},
    {u"ini_GFieldToArrayError", u"GField 转为 array 出错", &TMessages::ini_GFieldToArrayError},
    {u"ini_HFieldToArrayError", u"HField 转为 array 出错", &TMessages::ini_HFieldToArrayError},
    {u"ini_IFieldToArrayError", u"IField 转为 array 出错", &TMessages::ini_IFieldToArrayError},
    {u"ini_JFieldToArrayError", u"JField 转为 array 出错", &TMessages::ini_JFieldToArrayError},
    {u"ini_DataRow", u"数据行", &TMessages::ini_DataRow},
    {u"ini_DataToArrayError", u"Data 转为 array 出错", &TMessages::ini_DataToArrayError},
    {u"ini_ADataToArrayError", u"AData 转为 array 出错", &TMessages::ini_ADataToArrayError},
    {u"ini_BDataToArrayError", u"BData 转为 array 出错", &TMessages::ini_BDataToArrayError},
    {u"ini_CDataToArrayError", u"CData 转为 array 出错", &TMessages::ini_CDataToArrayError},
    {u"ini_DDataToArrayError", u"DData 转为 array 出错", &TMessages::ini_DDataToArrayError},
    {u"ini_EDataToArrayError", u"EData 转为 array 出错", &TMessages::ini_EDataToArrayError},
    {u"ini_FDataToArrayError", u"FData 转为 array 出错", &TMessages::ini_FDataToArrayError},
    {u"ini_GDataToArrayError", u"GData 转为 array 出错", &TMessages::ini_GDataToArrayError},
    {u"ini_HDataToArrayError", u"HData 转为 array 出错", &TMessages::ini_HDataToArrayError},
    {u"ini_IDataToArrayError", u"IData 转为 array 出错", &TMessages::ini_IDataToArrayError},
    {u"ini_JDataToArrayError", u"JData 转为 array 出错", &TMessages::ini_JDataToArrayError},
    {u"ini_DownLoadError", u"下载出错", &TMessages::ini_DownLoadError},
    {u"ini_SetOffsetValue", u"设置偏移值", &TMessages::ini_SetOffsetValue},
    {u"ini_SetPrinterName", u"设置打印机名称", &TMessages::ini_SetPrinterName},
    {u"ini_ExportFileYes", u"是否导出文件 是", &TMessages::ini_ExportFileYes},
    {u"ini_ExportFileName", u"导出文件名称", &TMessages::ini_ExportFileName},
    {u"ini_ExportComplete", u"导出完毕", &TMessages::ini_ExportComplete},
    {u"ini_PreviewComplete", u"预览完毕", &TMessages::ini_PreviewComplete},
    {u"ini_PrintComplete", u"打印完毕", &TMessages::ini_PrintComplete},
    {u"ini_LoadReport", u"加载报表", &TMessages::ini_LoadReport},
    {u"ini_ADataToArraySuccess", u"AData 转为 array 成功", &TMessages::ini_ADataToArraySuccess},
    {u"ini_BDataToArraySuccess", u"BData 转为 array 成功", &TMessages::ini_BDataToArraySuccess},
    {u"ini_CDataToArraySuccess", u"CData 转为 array 成功", &TMessages::ini_CDataToArraySuccess},
    {u"ini_DDataToArraySuccess", u"DData 转为 array 成功", &TMessages::ini_DDataToArraySuccess},
    {u"ini_EDataToArraySuccess", u"EData 转为 array 成功", &TMessages::ini_EDataToArraySuccess},
    {u"ini_FDataToArraySuccess", u"FData 转为 array 成功", &TMessages::ini_FDataToArraySuccess},
    {u"ini_GDataToArraySuccess", u"GData 转为 array 成功", &TMessages::ini_GDataToArraySuccess},
    {u"ini_HDataToArraySuccess", u"HData 转为 array 成功", &TMessages::ini_HDataToArraySuccess},
    {u"ini_IDataToArraySuccess", u"IData 转为 array 成功", &TMessages::ini_IDataToArraySuccess},
    {u"ini_JDataToArraySuccess", u"JData 转为 array 成功", &TMessages::ini_JDataToArraySuccess},
};

}  // namespace

// Gives the table itself, kMessageKeyCount rows in declaration order. The table has static
// storage, so the pointer stays valid for the whole program.
const TMessageKey* MessageKeys() {
  return kKeys;
}

// A linear, exact and case-sensitive comparison of names. The result points into this object, so
// it lives only as long as the catalogue does and reflects any later assignment to that member.
const std::u16string* TMessages::Find(std::u16string_view aKey) const {
  for (const auto& k : kKeys) {
    if (k.name == aKey) return &(this->*k.text);
  }
  // An unknown or empty key matches no row.
  return nullptr;
}

// Starts from a default catalogue and overwrites every member in table order. A key absent from
// the section yields its row's default text here, whereas a run without any file keeps empty
// texts.
TMessages ReadMessages(const std::string& aLanguageFile) {
  // Constructing the snapshot is where the file is read, so a read or decode failure throws before
  // any member is set, and the run gets no partial catalogue. The lookups below query the
  // snapshot, not the file.
  const ini::TIniSnapshot file(aLanguageFile);  // the file is read and decoded once
  TMessages messages;
  // Every key is read from the same section, and the key looked up is the row's full name with its
  // ini_ prefix, so ini_PrintComplete is read under exactly that name.
  for (const auto& k : kKeys)
    messages.*k.text = file.ReadString(u"LanguageString", k.name, k.default_text);
  // Returned by value; the members are std::u16string, so the catalogue owns its texts and does
  // not depend on the snapshot, which is destroyed here.
  return messages;
}

}  // namespace tabulon::app
