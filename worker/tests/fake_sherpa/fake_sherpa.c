// A speech library of another release: it names its version and does nothing else, so the
// worker's start-up check can be seen refusing it.
#include <stddef.h>
#include <stdint.h>

const char* SherpaOnnxGetVersionStr(void) { return "1.12.23"; }
const void* SherpaOnnxCreateOfflineRecognizer(const void* config) { return NULL; }
void SherpaOnnxDestroyOfflineRecognizer(const void* recognizer) {}
const void* SherpaOnnxCreateOfflineStream(const void* recognizer) { return NULL; }
void SherpaOnnxDestroyOfflineStream(const void* stream) {}
void SherpaOnnxAcceptWaveformOffline(const void* stream, int32_t sample_rate, const float* samples, int32_t n) {}
void SherpaOnnxDecodeOfflineStream(const void* recognizer, const void* stream) {}
void SherpaOnnxDecodeMultipleOfflineStreams(const void* recognizer, const void** streams, int32_t n) {}
const char* SherpaOnnxGetOfflineStreamResultAsJson(const void* stream) { return NULL; }
void SherpaOnnxDestroyOfflineStreamResultJson(const char* s) {}
