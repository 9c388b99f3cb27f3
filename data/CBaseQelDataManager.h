#pragma once
// The base of the data manager: owns the open database object, the groups and persons controllers and
// the cached groups with their persons (groups by name, each group's persons by last name).
#include "data/CGroupQelDataCtrl.h"
#include "data/CPersonQelDataCtrl.h"
#include "data/CQelGroup.h"
#include "data/CQelPerson.h"
#include "data/CaQelDatabase.h"

#include <list>
#include <memory>

class CQelSettings;

class CBaseQelDataManager {
public:
    CBaseQelDataManager(const CBaseQelDataManager&) = delete;
    CBaseQelDataManager& operator=(const CBaseQelDataManager&) = delete;
    virtual ~CBaseQelDataManager();

    // Maintenance and set-up operations of the derived manager.
    virtual bool DeletePersonTests(const CQelPerson* person) = 0;
    virtual bool DeletePersonTrainings(const CQelPerson* person) = 0;
    virtual CQelSettings& GetSettings() = 0;
    virtual bool Initialize() = 0;
    virtual int GetTestCount(const CQelGroup* group, const CQelPerson* person) = 0;
    virtual int GetTrainingCount(const CQelGroup* group, const CQelPerson* person) = 0;
    virtual bool ReloadPersonTests(const CQelPerson* person) = 0;

    // The owned database object.
    CaQelDatabase* GetDatabase() const { return m_database.get(); }

    // The first cached group (the group cursor moves behind it), or null without groups.
    CQelGroup* GetFirstGroup();
    // The group at the cursor (the cursor moves on), or null at the end. One cursor for every caller.
    CQelGroup* GetNextGroup();
    // Every cached group in load order.
    const std::list<CQelGroup>& GetGroups() const { return m_groups; }

protected:
    // Takes the open database object; creates the groups and persons controllers (tables created when
    // missing, else their change counters), adds Persons.CustomID when missing, then loads the groups.
    explicit CBaseQelDataManager(std::unique_ptr<CaQelDatabase> database);

    // Adds the custom-identifier column to the persons table when it lacks it.
    bool EnsureColumn(const char* table, const char* column, const char* type);
    // Fills the group list (all groups by name, then each group's persons by last name). Always true.
    bool LoadGroups();

    std::list<CQelGroup>& Groups() { return m_groups; }

private:
    // Declared first: destroyed last, after the controllers that borrow it.
    std::unique_ptr<CaQelDatabase> m_database;
    std::unique_ptr<CGroupQelDataCtrl> m_groupCtrl;
    std::unique_ptr<CPersonQelDataCtrl> m_personCtrl;
    std::list<CQelGroup> m_groups;
    std::list<CQelGroup>::iterator m_groupCursor;
};
