#pragma once
// How a finished card game ranks among the person's earlier trainings of the same kind, for the card
// result window: which earlier trainings are comparable, how many of them did better, and the outcome
// text. Pure code; the window walks the data manager's cached trainings and shows the text.
#include <QString>

#include <functional>

class CQelTraining;

struct ResultRank {
    int comparable = 0; // earlier trainings of the same kind and settings
    int better = 0;     // of those, the ones with a better result
};

// Same Type; a Chase type also needs the same Duration and Speed, a Static type the same Duration.
bool IsComparable(const CQelTraining& earlier, const CQelTraining& finished);

// Counts over the earlier trainings that `next` hands out one by one (null ends the walk). A result
// is better when it is higher, or lower where the game's top-10 list puts the lowest first (times).
ResultRank RankResult(const CQelTraining& finished, const std::function<const CQelTraining*()>& next,
                      bool lowerIsBetter);

struct RankOutcome {
    bool worst = false; // every one of more than two comparable trainings did better
    QString text;       // "<_Your_Result> <rank words> <_Result>"
};

// The text key of the English ordinal suffix of a rank: "_First" (1st, 21st), "_Second" (2nd, 22nd),
// "_Third" (3rd, 23rd), "_Nth" for the rest (4th ... 20th, 11th, 12th, 13th, 111th).
const char* OrdinalSuffixKey(int rank);

// The outcome text from the translated words (`text` answers the text of a key of the window).
RankOutcome RankOutcomeText(const ResultRank& rank, const std::function<QString(const char* key)>& text);
