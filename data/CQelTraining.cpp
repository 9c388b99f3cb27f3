#include "data/CQelTraining.h"

CQelTraining::CQelTraining(CQelPerson* person) : m_person(person) {}
