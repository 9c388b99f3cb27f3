/*
 * Builds the shared data layer. The constructor hands the database to the groups and persons
 * controllers, adds the CustomID column and fills the group cache. The first/next pair then walks
 * that cache with a single member cursor.
 */
#include "data/CBaseQelDataManager.h"

CBaseQelDataManager::CBaseQelDataManager(std::unique_ptr<CaQelDatabase> database)
    : m_database(std::move(database)), m_groupCursor(m_groups.end())
{
    m_groupCtrl = std::make_unique<CGroupQelDataCtrl>(m_database.get());
    m_personCtrl = std::make_unique<CPersonQelDataCtrl>(m_database.get());
    EnsureColumn("Persons", "CustomID", "varchar(50)");
    LoadGroups();
}

CBaseQelDataManager::~CBaseQelDataManager()
{
    // Controllers first, then the database object (which closes the file), then the groups.
    m_groupCtrl.reset();
    m_personCtrl.reset();
    m_database.reset();
    m_groups.clear();
}

bool CBaseQelDataManager::EnsureColumn(const char* table, const char* column, const char* type)
{
    return m_personCtrl->EnsureCustomIDColumn(table, column, type);
}

bool CBaseQelDataManager::LoadGroups()
{
    m_groupCtrl->SelectAll(m_groups);
    for (CQelGroup& group : m_groups)
        m_personCtrl->SelectByGroup(group);
    // Resetting the cursor to the front makes GetNextGroup yield the first group right after a
    // load.
    m_groupCursor = m_groups.begin();
    return true;
}

CQelGroup* CBaseQelDataManager::GetFirstGroup()
{
    m_groupCursor = m_groups.begin();
    if (m_groupCursor == m_groups.end())
        return nullptr;
    // Hands out the element and then advances. With groups A and B, the calls First, Next, Next
    // return A, B and then null.
    return &*m_groupCursor++;
}

CQelGroup* CBaseQelDataManager::GetNextGroup()
{
    if (m_groupCursor == m_groups.end())
        return nullptr;
    return &*m_groupCursor++;
}
