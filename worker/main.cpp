#include "worker/run.h"

int main(int argc, char** argv) { larkspool::worker::worker_entry(argc, argv); }
