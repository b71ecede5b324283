#include "agent/agent_client.h"
