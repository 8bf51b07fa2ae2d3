// The common base of the search SQL generators.
#include "query/CQueryEngineBase.h"

CQueryEngineBase::~CQueryEngineBase() = default;
