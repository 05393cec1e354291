#pragma once

#include <QString>

// Another writer makes the store file refuse every change to the rows of the entity, as a full disk would:
// a save that changes one of them fails.
void refuseChangesTo(const QString& storeFile, const QString& entity);
// The store file takes changes again: the refusal above is lifted.
void stopRefusingChanges(const QString& storeFile);
