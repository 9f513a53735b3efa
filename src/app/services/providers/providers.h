#pragma once

// The check providers and the manager through which the services reach them.
#include "services/providers/employer_registry_provider.h"
#include "services/providers/inn_lookup_provider.h"
#include "services/providers/patent_provider.h"
#include "services/providers/provider_result.h"
#include "services/providers/rkl_provider.h"
#include "services/providers/verification_provider_manager.h"
