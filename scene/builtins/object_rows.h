#pragma once
// The object built-ins bound by ScriptBuiltinsInstall, one install per
// unit: clones and banks (clones.cpp), names, tags and text fields
// (object_names.cpp), toggles (toggles.cpp), render states (states.cpp),
// the camera (camera.cpp), positions in view (view_queries.cpp) and
// containment (containment.cpp).
void ObjectClonesInstall();
void ObjectNamesInstall();
void ObjectTogglesInstall();
void RenderStatesInstall();
void CameraRowsInstall();
void ViewQueriesInstall();
void ContainmentInstall();
// Text fields, bound by ObjectNamesInstall (object_fields.cpp).
void ObjectFieldsInstall();
