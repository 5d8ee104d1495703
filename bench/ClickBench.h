#pragma once

// Prints what a click of remove-ads reads to decide beside one read and the
// whole write, over hosts files of the given size; the median of runs.
int Click(int mebibytes, int runs);
