#include "server/SyncManager.h"

SyncManager::SyncManager(ManagerDelegate* delegate)
    : m_delegate(delegate)
{
}
