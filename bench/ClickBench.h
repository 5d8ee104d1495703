#pragma once

#include <string>

// Prints what a click of remove-ads reads to decide beside one read and the
// whole write, over hosts files of the given size; the median of runs.
int Click(int mebibytes, int runs);

// A click's questions over the three files, timed in this process alone: prints
// the seconds, the peak working set and peak private bytes, and whether every
// line of the hosts file is in the replacement.
int ClickQuestions(const std::string& hostsFile, const std::string& backup,
                   const std::string& replacement);
