#pragma once
// The camera rows bound from the player, which owns the frame's view:
// setCamera, setTarget, setOwnView, retrieveCameraTarget(2),
// resetCameraTargetVIEW, cameraViewUpdate and getMatrixWorld. Answers the
// number of rows bound.
int CameraBuiltinsInstall();
