/*
 * Answers other areas' camera questions as if no manager existed; it defines functions that
 * CameraManager.cpp also defines, so a program can link only one of them.
 */
#include "CameraManager.h"

CQVehicle* CameraFollowedVehicle() { return nullptr; }
gwNode* CameraSceneNode() { return nullptr; }

int CameraLookDirection() { return 2; }
int CameraCurrentType() { return -1; }
bool CameraCurrentIsFollow() { return false; }
void CameraSetCurrentTorsoRelative(bool) {}

bool CameraManagerExists() { return false; }
int CameraCurrentIndex() { return -1; }
void CameraCurrentDetach() {}
void CameraSelect(int) {}
