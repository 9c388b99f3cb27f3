#include "data/CQelTraining.h"

CQelTraining::CQelTraining(CQelPerson* person) : m_texts(DefaultTexts()), m_person(person) {}

CQelTraining::CQelTraining(CQelTraining&& other) noexcept
    : m_result(other.m_result),
      m_created(other.m_created),
      m_texts(other.m_texts),
      m_data(std::move(other.m_data)),
      m_id(other.m_id),
      m_duration(other.m_duration),
      m_person(other.m_person)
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
    m_duration = other.m_duration;
    m_person = other.m_person;
    return *this;
}

const QSharedDataPointer<CQelTraining::Texts>& CQelTraining::DefaultTexts()
{
    static const QSharedDataPointer<Texts> texts(new Texts);
    return texts;
}

bool CQelTraining::HasSameTexts(const CQelTraining& other) const
{
    return m_texts.constData() == other.m_texts.constData() || *m_texts == *other.m_texts;
}

bool CQelTraining::ShareTexts(const CQelTraining& other)
{
    if (!HasSameTexts(other))
        return false;
    m_texts = other.m_texts;
    return true;
}
