// One column of a job's "Field" array, with all seven members, as the whole-run tests write it.
#pragma once

#include <string>

namespace tabulon::testing {

// The column's descriptor in Arial 10, as a job's text holds it; its header text is aValue, or
// its name when aValue is empty.
inline std::string ColumnDescriptor(const std::string& aType, const std::string& aName,
                                    const std::string& aValue = "",
                                    const std::string& aWidth = "80",
                                    const std::string& aPlaces = "2") {
  return R"({"type":")" + aType + R"(","name":")" + aName + R"(","value":")" +
         (aValue.empty() ? aName : aValue) + R"(","width":")" + aWidth +
         R"(","FontSize":"10","FontName":"Arial","aDecimalPlaces":")" + aPlaces + "\"}";
}

}  // namespace tabulon::testing
