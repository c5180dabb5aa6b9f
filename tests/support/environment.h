// Setting a variable in the test's own environment, on either machine (the
// door and the library read it with getenv).
#pragma once

#include <cstdlib>
#include <string>

inline void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}
