#pragma once
// The top-10 query of the game windows: a person's stored trainings of one kind, best first. The game
// controller asks it through this interface; by default it runs through the data manager (the values
// travel as bound parameters, never as SQL text), tests put a scripted source in its place.
#include "data/CQelBTrainingDataCtrl.h"

#include <QStringList>

#include <list>

class CQelBDataManager;

class TopListSource {
public:
    virtual ~TopListSource() = default;
    // Replaces `list` with the matching trainings in order (each with its person's display name in
    // `names`). False when the query failed.
    virtual bool RunTrainingQuery(const CQelTopTenQuery& query, std::list<CQelTraining>& list, QStringList& names) = 0;
    // Why the last query failed, as far as the source can tell.
    virtual QString LastErrorText() const { return {}; }
};

// The query through the data manager; a failure keeps the engine's error text.
class DataManagerTopList final : public TopListSource {
public:
    explicit DataManagerTopList(CQelBDataManager& manager) : m_manager(manager) {}
    bool RunTrainingQuery(const CQelTopTenQuery& query, std::list<CQelTraining>& list, QStringList& names) override;
    QString LastErrorText() const override { return m_error; }

private:
    CQelBDataManager& m_manager;
    QString m_error;
};
