/*
 * Gives the video resource an audio type and creates its run-time data for the controller's list,
 * setting the hash before copying the resource.
 */
#include "LM.SlideElementAudio.h"

#include "LM.ShowControllerBase.h"

TkvAudioResource::TkvAudioResource() { SetResourceType(rtAudio); }

TkvShowResourceData* TkvAudioResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvAudioResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  Data->Assign(this);
  return Data;
}
