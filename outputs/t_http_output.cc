/*
 * Builds the encoder, the state and the server, in that order, sharing one host.
 */
#include "outputs/t_http_output.h"

THttpOutput::THttpOutput(const KMemorySurface& surface, TBoardHost& host, THttpLimits limits)
    : frames_(surface), state_(host), server_(frames_, state_, host, limits) {}
