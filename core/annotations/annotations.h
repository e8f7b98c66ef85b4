#pragma once
// Annotations: published transcripts of VODs with their chapters, highlights, cast,
// activity and other points of view, and the chat that may come with them. This folder reads
// and checks those files; nothing it reads is used before it has passed its limits and its
// records have read whole, and every refusal is one sentence for the user.
//   items.h             the item records and their strict and lenient readers
//   annotations_file.h  the file's top level and its check (`check_annotations_file`)
//   chat_file.h         the chat file, checked whole, then read a batch of messages at a time
//   limits.h            the limits of both files; messages.h their texts
//   import.h            a checked file into the library (one transaction; a long chat in batches)
//   imported_marks.h    its chapters and highlights as marks on the VOD's whole clip
//   stored.h            the `vod_annotations` row: cast, activity, other points of view, contexts
//   watch_link.h        what a file may say about a VOD the library doesn't have yet
#include "core/annotations/annotations_file.h"
#include "core/annotations/chat_file.h"
#include "core/annotations/import.h"
#include "core/annotations/items.h"
