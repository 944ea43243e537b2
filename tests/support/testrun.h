#pragma once

#include <QDebug>
#include <QList>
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

/* Says in the test's output that a sweep ran sampled, and how far; silent for a whole sweep. */
inline void noteSampling(const QString &sweep, qsizetype kept, qsizetype total)
{
    if (kept < total)
        qInfo().noquote() << QStringLiteral("%1: sampled, %2 of %3 cases (one in %4, FRETLARK_SAMPLED_SWEEPS)")
                                     .arg(sweep)
                                     .arg(kept)
                                     .arg(total)
                                     .arg(sweepStride());
}

/* One case in sweepStride() of a sweep, the first among them, and a note if that is not all. */
template<typename T>
QList<T> sampled(const QList<T> &cases, const QString &sweep)
{
    const int stride = sweepStride();
    QList<T> kept;
    for (qsizetype i = 0; i < cases.size(); i += stride)
        kept.append(cases[i]);
    noteSampling(sweep, kept.size(), cases.size());
    return kept;
}
