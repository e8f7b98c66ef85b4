#pragma once
// The GPU add-on's libraries taken out of its downloads, flat into one folder: only shared
// libraries (addon_library_name), never one whose entry name is unsafe, never a link that
// points anywhere but at a plain name beside it. Damage the reader notices fails the unpack.
#include <filesystem>

namespace larkspool {

// The speech library's tar.bz2: libraries whose name holds "onnxruntime", and links to them.
void unpack_speech_libraries(const std::filesystem::path& archive, const std::filesystem::path& lib);
// A wheel (zip): libraries under the path component "nvidia".
void unpack_wheel_libraries(const std::filesystem::path& wheel, const std::filesystem::path& lib);

}  // namespace larkspool
