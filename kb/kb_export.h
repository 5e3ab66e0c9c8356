// kb_export.h - marks the functions the knowledge-base loaders export to their host.
// Both libraries are built with hidden visibility, so a function without KB_EXPORT stays
// inside its library; the exported ones have C linkage and keep their plain names.
#pragma once

#define KB_EXPORT extern "C" __attribute__((visibility("default")))
