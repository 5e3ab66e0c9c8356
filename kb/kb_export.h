// kb_export.h - marks the functions the knowledge-base loaders export to their host.
// Both libraries are built with hidden visibility, so a function without KB_EXPORT stays
// inside its library; the exported ones have C linkage and keep their plain names. The headers
// that use it compile as C too, for a host written in C.
#pragma once

#ifdef __cplusplus
#define KB_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KB_EXPORT __attribute__((visibility("default")))
#endif
