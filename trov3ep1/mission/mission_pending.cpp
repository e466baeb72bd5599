/*
 * Defines AnimHooksForgetEntity with an empty body, so calling it does nothing.
 */
#include "Mission.h"



void AnimHooksForgetEntity(CQEntity*) {}
