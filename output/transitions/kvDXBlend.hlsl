// Blend: the outgoing frame fades into the incoming one.
/** SHADERDATA
{
  "uid": "kvDXBlend",
  "title": "Blend",
  "easingvisible": true,
  "easingdefault": 2,
  "inputs": []
}
*/
float kvProgressF;
float kvProgressRevF;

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

float4 BlendPS(float2 uv : TEXCOORD0) : COLOR0 {
  return lerp(tex2D(Outgoing, uv), tex2D(Incoming, uv), kvProgressF);
}

technique Blend {
  pass P0 {
    PixelShader = compile ps_2_0 BlendPS();
  }
}
