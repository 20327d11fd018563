"""Lift-curve slopes of flat rectangular and elliptic wings by the classic
horseshoe vortex lattice (bound vortex at the panel's quarter chord, control
point at three quarters, 12 chordwise by 60 cosine-spaced spanwise panels):
an independent lifting-surface reference for validation_tests.cpp.
Run with python3 (NumPy)."""
import numpy as np
def vlm(A, M=12, N=60, ell=False):
    b = A*np.pi/4 if ell else A
    # spanwise cosine stations
    ys = -0.5*b*np.cos(np.pi*np.arange(N+1)/N)
    def chord(y): return np.sqrt(max(0.0,1-4*y*y/(b*b))) if ell else 1.0
    def le(y): return -0.25*chord(y) if ell else 0.0
    # panels: bound vortex at 1/4 of each panel, control point at 3/4, trailing legs to far
    bv=[]; cps=[]
    for j in range(N):
        ya, yb = ys[j], ys[j+1]; ym = 0.5*(ya+yb)
        for i in range(M):
            xa = le(ya)+chord(ya)*(i+0.25)/M; xb = le(yb)+chord(yb)*(i+0.25)/M
            bv.append(((xa,ya),(xb,yb)))
            cps.append((le(ym)+chord(ym)*(i+0.75)/M, ym))
    def seg(P,A,B):
        r1=P-A; r2=P-B; r0=B-A; c=np.cross(r1,r2); c2=c@c
        if c2<1e-14: return np.zeros(3)
        return c/(4*np.pi*c2)*(r0@(r1/np.linalg.norm(r1)-r2/np.linalg.norm(r2)))
    far=1e4
    n=len(bv); Amat=np.zeros((n,n))
    for i,(cx,cy) in enumerate(cps):
        P=np.array([cx,cy,0.0])
        for k,((xa,ya),(xb,yb)) in enumerate(bv):
            a=np.array([xa,ya,0.0]); bb=np.array([xb,yb,0.0])
            v=seg(P,np.array([far,ya,0.0]),a)+seg(P,a,bb)+seg(P,bb,np.array([far,yb,0.0]))
            Amat[i,k]=v[2]
    alpha=np.radians(2)
    G=np.linalg.solve(Amat,-np.ones(n)*np.sin(alpha))
    L=sum(G[k]*(bv[k][1][1]-bv[k][0][1]) for k in range(n))
    S=np.pi*b/4 if ell else A
    return 2*L/S/alpha
for A in (4,8,16):
    print(A, 'rect', round(vlm(A),4), 'ell', round(vlm(A,ell=True),4))
