#pragma once
// Copying a file's bytes between two open descriptors.

namespace larkspool {

// Copies the rest of `in` to `out`, in the kernel where it can, else through a buffer;
// answers 0 or the errno of the failure.
int copy_contents(int in, int out);

}  // namespace larkspool
