#pragma once

#include <QString>
#include <QtGlobal>

// What this run of the tests is: the seed of its random cases, and whether it
// runs under the sanitizers, where large sweeps and storms are thinned out.

/* FRETLARK_SEED, or a fixed seed so that a run repeats. */
inline quint64 testSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("FRETLARK_SEED").toULongLong(&ok);
    return ok ? seed : 20240611;
}

/* Built with the sanitizers, or run by scripts/test-sanitized (which sets FRETLARK_SANITIZED). */
inline bool isSanitized()
{
#if defined(FRETLARK_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("FRETLARK_SANITIZED");
#endif
}
