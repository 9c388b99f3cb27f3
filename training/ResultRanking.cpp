/*
 * Ranks a finished training against earlier ones. Comparability filters by type, and for Chase and
 * Static types also by settings; the rank counts the better earlier results; the outcome text puts
 * translated words around the place.
 */
#include "training/ResultRanking.h"

#include "data/CQelTraining.h"

bool IsComparable(const CQelTraining& earlier, const CQelTraining& finished)
{
    if (earlier.GetType() != finished.GetType())
        return false;
    // Types are matched by substring, so a type containing Chase takes this test before the Static
    // one.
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
        // Ties count as not better, so equal earlier results share the finished game's place.
        const bool better = lowerIsBetter ? earlier->GetResult() < result : earlier->GetResult() > result;
        if (better)
            ++rank.better;
    }
    return rank;
}

const char* OrdinalSuffixKey(int rank)
{
    // Example: 112 ends in 12, so it gets Nth, while 122 gets Second.
    const int lastTwo = rank % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return "_Nth";
    switch (rank % 10) {
    case 1: return "_First";
    case 2: return "_Second";
    case 3: return "_Third";
    default: return "_Nth";
    }
}

RankOutcome RankOutcomeText(const ResultRank& rank, const std::function<QString(const char* key)>& text)
{
    RankOutcome outcome;
    QString words = text("_Your_Result") + QLatin1Char(' ');
    // Example: with 3 comparable and 3 better the text is Worst; with 2 comparable and both better
    // it reads 3rd best instead.
    if (rank.comparable > 2 && rank.better == rank.comparable) {
        outcome.worst = true;
        words += text("_Worst");
    } else if (rank.better == 0) {
        words += text("_Best");
    } else {
        const int place = rank.better + 1;
        words += QString::number(place) + text(OrdinalSuffixKey(place)) + QLatin1Char(' ') + text("_Best");
    }
    words += QLatin1Char(' ') + text("_Result");
    outcome.text = words;
    return outcome;
}
