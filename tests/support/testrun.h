#pragma once

#include <QString>
#include <QtGlobal>

// What this run of the tests is: the seed of its random cases, whether it is
// built with the sanitizers, and how far its long sweeps are sampled.

/* FRETLARK_SEED, or a fixed seed so that a run repeats. */
inline quint64 testSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("FRETLARK_SEED").toULongLong(&ok);
    return ok ? seed : 20240611;
}

/* Built with a sanitizer: freed memory may stay resident, and every call costs more. */
inline bool isSanitized()
{
#if defined(FRETLARK_SANITIZED) || defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

/* FRETLARK_SAMPLED_SWEEPS=N: the long sweeps keep one case in N of each kind
   (scripts/test-sanitized sets 16); unset, every case runs. */
inline int sweepStride()
{
    bool ok = false;
    const int stride = qEnvironmentVariable("FRETLARK_SAMPLED_SWEEPS").toInt(&ok);
    return ok && stride > 1 ? stride : 1;
}
