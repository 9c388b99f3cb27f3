/*
 * Holds one training result. The repeated texts, the duration and the person live in a
 * copy-on-write block, and every record starts out sharing one static default block. The person
 * and duration setters compare through constData first, so storing an equal value does not detach
 * the block from the records that share it.
 */
#include "data/CQelTraining.h"

CQelTraining::CQelTraining(CQelPerson* person) : m_texts(DefaultTexts())
{
    // With a person, writing through -> detaches a private copy of the default block first.
    if (person)
        m_texts->person = person;
}

bool CQelTraining::SetPerson(CQelPerson* person)
{
    if (m_texts.constData()->person != person)
        m_texts->person = person;
    return true;
}

void CQelTraining::SetDuration(int seconds)
{
    if (m_texts.constData()->duration != seconds)
        m_texts->duration = seconds;
}

CQelTraining::CQelTraining(CQelTraining&& other) noexcept
    : m_result(other.m_result),
      m_created(other.m_created),
      m_texts(other.m_texts),
      m_data(std::move(other.m_data)),
      m_id(other.m_id)
{
}

CQelTraining& CQelTraining::operator=(CQelTraining&& other) noexcept
{
    if (this == &other)
        return *this;
    m_result = other.m_result;
    m_created = other.m_created;
    m_texts = other.m_texts;
    m_data = std::move(other.m_data);
    m_id = other.m_id;
    return *this;
}

const QSharedDataPointer<CQelTraining::Texts>& CQelTraining::DefaultTexts()
{
    static const QSharedDataPointer<Texts> texts(new Texts);
    return texts;
}
