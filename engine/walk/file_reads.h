// What a run's walk reads of the files it lists, and the entries it builds where each
// folder is listed, made once from the run's state for each walk.
#pragma once

#include "engine/walk/file_ahead.h"
#include "engine/walk/url_entry.h"

namespace crear {

struct RunState;

// What GetFileLink reads of files under `state`'s settings: what the walk room may read,
// and parse, ahead; with alternates or images (and a base URL), what each page links to;
// and each listed file's entry, built by AppendFileLink from `state`, which must outlive
// the reads and not change while they are used. The reads run on the pool's threads as
// well as the walk's: they only read `state` (see RunState) and write what they are given.
FileReads FileReadsOf(const RunState& state);

}  // namespace crear
