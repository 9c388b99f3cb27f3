/*
 * Constructs a training that keeps the given person pointer in m_person.
 */
#include "training/CQelTraining.h"

CQelTraining::CQelTraining(CQelPerson* person) : m_person(person) {}
