// Push: the incoming frame pushes the outgoing one off the picture.
/** SHADERDATA
{
  "uid": "kvDXPush",
  "title": "Push",
  "easingvisible": true,
  "easingdefault": 2,
  "inputs": [
    {
      "fieldname": "kvDirection",
      "type": "int",
      "displayname": "Direction",
      "values": ["To the right", "To the left", "Down", "Up"],
      "defaultvalue": 0,
      "alwaysvisible": true
    },
    {
      "fieldname": "kvShade",
      "type": "bool",
      "displayname": "Darken the outgoing frame",
      "defaultvalue": false
    },
    {
      "fieldname": "kvGap",
      "type": "float2",
      "displayname": "Gap between the frames in pixels",
      "defaultvalue": "0, 0"
    }
  ]
}
*/
float kvProgressF;
float kvProgressRevF;
float2 kvPixelSizeF2;
int kvDirection = 0;
bool kvShade = false;
float2 kvGap = float2(0.0, 0.0);

// The frames are on the texture stages: 0 the incoming, 1 the outgoing.
texture texture0;
texture texture1;
sampler2D Incoming : register(s0) = sampler_state {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D Outgoing : register(s1) = sampler_state {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};

bool Inside(float2 uv) {
  return uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0;
}

float4 PushPS(float2 uv : TEXCOORD0) : COLOR0 {
  // The way the frames move.
  float2 dir = float2(1.0, 0.0);
  if (kvDirection == 1) dir = float2(-1.0, 0.0);
  else if (kvDirection == 2) dir = float2(0.0, 1.0);
  else if (kvDirection == 3) dir = float2(0.0, -1.0);
  // One frame and the gap after it, along the way.
  float run = 1.0 + dot(abs(dir) * kvGap * kvPixelSizeF2, float2(1.0, 1.0));
  float2 outUV = uv - dir * (kvProgressF * run);
  float2 inUV = outUV + dir * run;
  if (Inside(outUV)) {
    float4 c = tex2D(Outgoing, outUV);
    if (kvShade) c.rgb *= kvProgressRevF;
    return c;
  }
  if (Inside(inUV)) return tex2D(Incoming, inUV);
  return float4(0.0, 0.0, 0.0, 1.0);
}

technique Push {
  pass P0 {
    PixelShader = compile ps_2_0 PushPS();
  }
}
