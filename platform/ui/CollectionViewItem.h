#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// One item of a CollectionView. The view makes items through the factory registered for their
// identifier and reuses those that scrolled out of sight, so an item refills itself whenever its
// owner hands it new content.
class CollectionViewItem : public QWidget {
    Q_OBJECT
public:
    explicit CollectionViewItem(QWidget* parent = nullptr);

    QString identifier() const { return m_identifier; }
    // Called when the item leaves the list, to wait for reuse or to stay hidden: it lets go of what it
    // shows, which need not outlive the next reload of the list.
    virtual void clearContent() { }

private:
    friend class CollectionView;
    QString m_identifier;
};

} // namespace platform
