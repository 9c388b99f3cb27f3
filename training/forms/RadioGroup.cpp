/*
 * Wraps an exclusive QButtonGroup of radio buttons in a group box and keeps its own item index.
 * Each checked toggle goes through chosen(), which updates the index and runs the handler only
 * when the index really changes. m_silent mutes toggles while the buttons are rebuilt or all
 * cleared. Items are re-given the group's font, made non-bold, whenever that font changes.
 */
#include "training/forms/RadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    setLayout(new QVBoxLayout);
    // idToggled fires for the button turning off as well as the one turning on; only the checked
    // one counts.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_silent)
            chosen(id);
    });
}

void RadioGroup::setItems(const QStringList& items)
{
    // Muted so that tearing down and rebuilding the buttons runs no handler.
    m_silent = true;
    for (QRadioButton* b : m_buttons) {
        // A button is taken out of the group before it is deleted, so the group keeps no stale
        // pointer.
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    // The index is reset directly, without chosen(), so the handler does not run.
    m_index = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // Each button gets an object name made from the group's name and its index (e.g.
        // "Level_item0"), and the group id equals its index.
        b->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
        b->setFocusPolicy(Qt::NoFocus);
        // The group's own font carries its title in bold; items take the same font without bold.
        b->setFont(itemFont());
        m_group->addButton(b, i);
        layout()->addWidget(b);
        m_buttons.push_back(b);
    }
    m_silent = false;
}

QFont RadioGroup::itemFont() const
{
    QFont f = font();
    f.setBold(false);
    return f;
}

void RadioGroup::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    // A new group font would otherwise leave the items in the old one.
    if (event->type() == QEvent::FontChange)
        for (QRadioButton* b : m_buttons)
            b->setFont(itemFont());
}

QStringList RadioGroup::items() const
{
    QStringList list;
    for (const QRadioButton* b : m_buttons)
        list << b->text();
    return list;
}

QRadioButton* RadioGroup::button(int index) const
{
    return index >= 0 && index < itemCount() ? m_buttons[std::size_t(index)] : nullptr;
}

void RadioGroup::setItemIndex(int index)
{
    if (index < 0 || index >= itemCount())
        index = -1;
    if (index == m_index)
        return;
    if (index < 0) {
        // Nothing chosen: the exclusive group would keep one button checked.
        m_silent = true;
        // Exclusivity is switched off around the unchecking, so that the last checked button can
        // be cleared too. The handler then runs once through chosen(-1).
        m_group->setExclusive(false);
        for (QRadioButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        m_silent = false;
        chosen(-1);
        return;
    }
    // Checking the button fires idToggled, which sets the index and runs the handler. An index
    // equal to the current one was already rejected above.
    m_buttons[std::size_t(index)]->setChecked(true); // toggles: chosen(index)
}

void RadioGroup::chosen(int index)
{
    // A touch on the already chosen button re-checks it without changing the index, so the handler
    // does not run again.
    if (index == m_index)
        return;
    m_index = index;
    if (m_handler)
        m_handler();
}
