/*
 * Passes the command line to worker_entry, with LARKSPOOL_CARD_WORKER choosing the program kind at
 * build time.
 */
#include "worker/run.h"

int main(int argc, char** argv) {
#ifdef LARKSPOOL_CARD_WORKER
  larkspool::worker::worker_entry(argc, argv, larkspool::worker::WorkerProgram::Card);
#else
  larkspool::worker::worker_entry(argc, argv, larkspool::worker::WorkerProgram::Processor);
#endif
}
