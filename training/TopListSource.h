#pragma once
// The top-10 query of the game windows: a person's stored trainings of one kind, best first. The data
// manager answers it; the values travel as bound parameters, never as SQL text.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CQelTraining;

struct TopListQuery {
    int personId = -1;
    QString type;                    // BalanceTrainings.type equal to this text
    std::optional<QString> speed;    // Chase: BalanceTrainings.speed equal to this text
    std::optional<QString> duration; // Static Pattern: BalanceTrainings.duration equal to this text
    bool ascending = false;          // order by result ascending ("min:s"), else descending
};

class TopListSource {
public:
    virtual ~TopListSource() = default;
    // Replaces `list` with the matching trainings in order (each with its person's display name in
    // `names`). Throws std::exception on failure.
    virtual void RunTrainingQuery(const TopListQuery& query, std::vector<std::unique_ptr<CQelTraining>>& list,
                                  QStringList& names) = 0;
};
