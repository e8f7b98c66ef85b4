#pragma once
// Unpredictable tokens from the operating system's random source, for addresses that only
// this run of the program may hand out.
#include <string>

namespace larkspool {

// 16 random bytes as 32 lowercase hexadecimal digits. Error "random token: {err}".
std::string random_token();

}  // namespace larkspool
