/*
 * Converts the additional info to Windows-1252 bytes before storing it.
 */
#include "data/CQelPerson.h"

#include "port/Cp1252.h"

bool CQelPerson::SetAdditionalInfo(const QString& v)
{
    m_additionalInfo = port::toCp1252(v);
    return true;
}
