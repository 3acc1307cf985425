#pragma once

#include <QByteArray>
#include <QTest>
#include <cstdio>

// Skips a case that cannot run on this machine, saying so the way the shell tests do: a line
// "SKIP: " and the reason on standard output, which tests/support/run_qtest.sh turns into CTest's
// skipped, so that the program is not read as a pass. (A plain QSKIP, for a case that runs
// only as part of another, says nothing of the kind.)
#define TAVRO_SKIP(reason)                                       \
    do {                                                         \
        const QByteArray tavroSkipReason_(reason);               \
        std::printf("SKIP: %s\n", tavroSkipReason_.constData()); \
        std::fflush(stdout);                                     \
        QSKIP(tavroSkipReason_.constData());                     \
    } while (false)
