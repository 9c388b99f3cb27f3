/*
 * Copying a group repoints the copied persons that named the source group, and GetFirstPerson and
 * GetNextPerson share one cursor, which each copy resets.
 */
#include "data/CQelGroup.h"

// Relies on m_persons being declared before m_cursor; on the empty list the cursor is at the end,
// so GetNextPerson answers null.
CQelGroup::CQelGroup() : m_cursor(m_persons.begin()) {}

CQelGroup::CQelGroup(const CQelGroup& other) : m_cursor(m_persons.begin())
{
    CopyFrom(other);
}

CQelGroup& CQelGroup::operator=(const CQelGroup& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CQelGroup::CopyFrom(const CQelGroup& other)
{
    m_id = other.m_id;
    m_name = other.m_name;
    m_contactLastName = other.m_contactLastName;
    m_contactFirstName = other.m_contactFirstName;
    m_contactPhone = other.m_contactPhone;
    m_contactEmail = other.m_contactEmail;
    m_additionalInfo = other.m_additionalInfo;
    m_created = other.m_created;
    m_persons = other.m_persons;
    for (CQelPerson& p : m_persons) {
        if (p.GetGroup() == &other)
            p.SetGroup(this);
    }
    // The copied list is a new list, so the cursor restarts at its beginning.
    m_cursor = m_persons.begin();
}

CQelPerson* CQelGroup::AddPerson(const CQelPerson& person)
{
    m_persons.push_back(person);
    return &m_persons.back();
}

CQelPerson* CQelGroup::GetFirstPerson()
{
    m_cursor = m_persons.begin();
    if (m_cursor == m_persons.end())
        return nullptr;
    // Post-increment answers the current person and moves the cursor, so the next GetNextPerson
    // gives the second person.
    return &*m_cursor++;
}

CQelPerson* CQelGroup::GetNextPerson()
{
    if (m_cursor == m_persons.end())
        return nullptr;
    return &*m_cursor++;
}
