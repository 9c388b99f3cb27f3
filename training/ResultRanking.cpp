#include "training/ResultRanking.h"

#include "data/CQelTraining.h"

bool IsComparable(const CQelTraining& earlier, const CQelTraining& finished)
{
    if (earlier.GetType() != finished.GetType())
        return false;
    if (finished.GetType().contains(QLatin1String("Chase")))
        return earlier.GetDuration() == finished.GetDuration() && earlier.GetSpeed() == finished.GetSpeed();
    if (finished.GetType().contains(QLatin1String("Static")))
        return earlier.GetDuration() == finished.GetDuration();
    return true;
}

ResultRank RankResult(const CQelTraining& finished, const std::function<const CQelTraining*()>& next,
                      bool lowerIsBetter)
{
    ResultRank rank;
    const double result = finished.GetResult();
    for (const CQelTraining* earlier = next(); earlier; earlier = next()) {
        if (!IsComparable(*earlier, finished))
            continue;
        ++rank.comparable;
        const bool better = lowerIsBetter ? earlier->GetResult() < result : earlier->GetResult() > result;
        if (better)
            ++rank.better;
    }
    return rank;
}

RankOutcome RankOutcomeText(const ResultRank& rank, const std::function<QString(const char* key)>& text)
{
    RankOutcome outcome;
    QString words = text("_Your_Result") + QLatin1Char(' ');
    if (rank.comparable > 2 && rank.better == rank.comparable) {
        outcome.worst = true;
        words += text("_Worst");
    } else if (rank.better == 0) {
        words += text("_Best");
    } else {
        words += QString::number(rank.better + 1) + text(rank.better == 1 ? "_Second" : "_Third") + QLatin1Char(' ') +
                 text("_Best");
    }
    words += QLatin1Char(' ') + text("_Result");
    outcome.text = words;
    return outcome;
}
