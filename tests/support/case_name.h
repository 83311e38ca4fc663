// Names of table-driven test cases: each row's own name, made fit for
// GoogleTest (letters, digits and underscores).
#pragma once

#include <cctype>
#include <string>

// Use as INSTANTIATE_TEST_SUITE_P(..., testing::ValuesIn(ROWS), CaseName()).
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    for (char& ch : name)
      if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};
